package org.telvix.bsf.engines.rexx;

import jdk.jfr.FlightRecorder;
import jdk.jfr.FlightRecorderListener;
import jdk.jfr.Recording;
import jdk.jfr.RecordingState;

/**
 * Whether the flight recorder is recording, so that the {@code BSF} calls
 * and script runs make their events ({@link BsfCallEvent},
 * {@link ScriptRunEvent}) only then. Without a recording a call costs one
 * read of {@link #recording}; which events a recording takes is up to its
 * settings, as for any event.
 *
 * <p>The flag follows the recorder through a listener that is added when
 * this class loads; adding it starts nothing. A Java without the flight
 * recorder leaves the flag false.
 */
final class FlightEvents {

    /** True while at least one recording runs. */
    static volatile boolean recording;

    static {
        try {
            FlightRecorder.addListener(new FlightRecorderListener() {
                @Override
                public void recordingStateChanged(Recording changed) {
                    recording = anyRunning();
                }
            });
        } catch (RuntimeException | LinkageError e) {
            recording = false;
        }
    }

    private FlightEvents() {
    }

    private static boolean anyRunning() {
        if (!FlightRecorder.isInitialized()) {
            return false;
        }
        for (Recording r : FlightRecorder.getFlightRecorder().getRecordings()) {
            if (r.getState() == RecordingState.RUNNING) {
                return true;
            }
        }
        return false;
    }

    /** The outcome of a call or run: "ok", or the class name of what failed it. */
    static String outcome(Throwable failure) {
        return failure == null ? "ok" : failure.getClass().getName();
    }
}
