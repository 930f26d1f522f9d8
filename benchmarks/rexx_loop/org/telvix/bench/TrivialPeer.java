package org.telvix.bench;

import org.telvix.bsf.engines.rexx.RexxAndJava;

/** A peer that answers every call at once: what is left is the bridge. */
final class TrivialPeer extends RexxAndJava {

    static final String ANSWER = "1";

    @Override
    public String javaCallBSF(String[] args) {
        return ANSWER;
    }
}
