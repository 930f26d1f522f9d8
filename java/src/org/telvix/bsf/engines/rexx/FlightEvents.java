package org.telvix.bsf.engines.rexx;

import jdk.jfr.FlightRecorder;
import jdk.jfr.FlightRecorderListener;
import jdk.jfr.Recording;
import jdk.jfr.RecordingState;

/**
 * Whether the flight recorder is recording, so that the {@code BSF} calls
 * and script runs make their events ({@link BsfCallEvent},
 * {@link ScriptRunEvent}) only then; which events a recording takes is up
 * to its settings, as for any event.
 *
 * <p>Until the recorder is first used in the process, {@link #on} costs one
 * read of the recorder's own flag, and nothing of this class is hung on the
 * recorder: a class loader of the library's classes can still be
 * collected. From then on a listener keeps {@link #recording}.
 */
final class FlightEvents {

    /** True while at least one recording runs; kept by the listener. */
    private static volatile boolean recording;

    /** Whether the listener is in place. */
    private static volatile boolean listening;

    private FlightEvents() {
    }

    /** @return whether a recording runs, so that events may be taken */
    static boolean on() {
        return FlightRecorder.isInitialized() && (listening ? recording : Listener.listen());
    }

    /**
     * The listener, in a class of its own: the recorder's listener and
     * recording classes load only once the recorder is in use.
     */
    private static final class Listener implements FlightRecorderListener {
        @Override
        public void recorderInitialized(FlightRecorder recorder) {
            recording = anyRunning();
        }

        @Override
        public void recordingStateChanged(Recording changed) {
            recording = anyRunning();
        }

        static boolean listen() {
            synchronized (FlightEvents.class) {
                if (!listening) {
                    FlightRecorder.addListener(new Listener());
                    recording = anyRunning();
                    listening = true;
                }
            }
            return recording;
        }

        private static boolean anyRunning() {
            for (Recording r : FlightRecorder.getFlightRecorder().getRecordings()) {
                if (r.getState() == RecordingState.RUNNING) {
                    return true;
                }
            }
            return false;
        }
    }

    /** The outcome of a call: "ok", or the class name of what failed it. */
    static String outcome(Throwable failure) {
        return failure == null ? "ok" : failure.getClass().getName();
    }
}
