package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.Arrays;
import java.util.Random;

import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.Java4Rexx;
import org.telvix.bsf.engines.rexx.RexxAndJava;
import org.telvix.bsf.engines.rexx.RexxRun;

/**
 * Images changed after they were made are refused before the interpreter
 * sees them. One changed byte in the middle of an image once crashed the
 * interpreter at about one offset in seven, so every offset is tried, and
 * then random changes; the intact image still runs after all of them.
 */
class ImageSealTest {

    static {
        Java4Rexx.loadLibrary();
    }

    private final RexxAndJava rexx = new RexxAndJava();

    private static final String SOURCE = "parse arg n\ns. = 0\ndo i = 1 to n\n  s.i = i * i\nend\n"
            + "call done s.n\nreturn result\ndone: procedure\n  return 'last' arg(1)\n";

    private void assertRefused(byte[] bytes, String what) {
        IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
                () -> RexxRun.ofImage(rexx, "changed.rex", bytes), what);
        assertTrue(e.getMessage().startsWith("not a tokenised Rexx image"), e.getMessage());
    }

    @Test
    void everyChangedByteIsRefused() throws Exception {
        byte[] image = new RexxRun(rexx, "sealed.rex", SOURCE).compile();
        for (int offset = 0; offset < image.length; offset++) {
            byte[] changed = image.clone();
            changed[offset] ^= 0x21;
            assertRefused(changed, "byte " + offset + " of " + image.length);
        }
        assertEquals("last 16", RexxRun.ofImage(rexx, "sealed.rex", image).arguments("4").run());
    }

    @Test
    void randomChangesCutsAndAdditionsAreRefused() throws Exception {
        byte[] image = new RexxRun(rexx, "sealed.rex", SOURCE).compile();
        Random random = new Random(19);
        for (int i = 0; i < 500; i++) {
            byte[] changed = image.clone();
            int changes = 1 + random.nextInt(8);
            for (int c = 0; c < changes; c++) {
                changed[random.nextInt(changed.length)] = (byte) random.nextInt(256);
            }
            if (!Arrays.equals(changed, image)) {
                assertRefused(changed, "changes of try " + i);
            }
            int cut = random.nextInt(image.length);
            assertRefused(Arrays.copyOfRange(image, cut, image.length), "cut of " + cut + " at the start");
            assertRefused(Arrays.copyOf(image, image.length + 1 + random.nextInt(64)), "added bytes");
        }
        assertEquals("last 9", RexxRun.ofImage(rexx, "sealed.rex", image).arguments("3").run());
    }

    @Test
    void theImageKeptByARunIsSealedToo() throws Exception {
        RexxRun kept = new RexxRun(rexx, "sealed.rex", SOURCE).keepImage().arguments("2");
        assertEquals("last 4", kept.run());
        byte[] image = kept.image();
        assertEquals("last 25", RexxRun.ofImage(rexx, "sealed.rex", image).arguments("5").run());
        image[image.length / 2] ^= 1;
        assertRefused(image, "a changed kept image");
    }
}
