package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.io.Reader;
import java.io.StringWriter;
import java.io.Writer;
import java.util.Arrays;

import javax.script.ScriptContext;
import javax.script.ScriptEngine;
import javax.script.ScriptEngineManager;
import javax.script.ScriptException;
import javax.script.SimpleScriptContext;

import org.apache.bsf.BSFException;
import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.Java4Rexx;
import org.telvix.bsf.engines.rexx.RexxAndJava;
import org.telvix.bsf.engines.rexx.RexxRun;

/** Inputs that Regina or a context cannot take fail with an error that says why. */
class ClearRefusalsTest {

    static {
        Java4Rexx.loadLibrary();
    }

    private final ScriptEngine engine = new ScriptEngineManager().getEngineByName("rexx");

    @Test
    void moreArgumentsThanReginaTakesAreRefusedSayingSo() throws Exception {
        RexxAndJava rexx = new RexxAndJava();
        String[] most = new String[32];
        Arrays.fill(most, "x");
        assertEquals("32", new RexxRun(rexx, "args.rex", "return arg()").arguments(most).run());
        String[] tooMany = Arrays.copyOf(most, 33);
        BSFException e = assertThrows(BSFException.class,
                () -> new RexxRun(rexx, "args.rex", "return arg()").arguments(tooMany).run());
        assertTrue(e.getMessage().contains("at most 32 arguments"), e.getMessage());
        BSFException plain = assertThrows(BSFException.class,
                () -> rexx.jniRexxStart("args.rex", "return arg()", tooMany));
        assertTrue(plain.getMessage().contains("at most 32 arguments"), plain.getMessage());
        engine.put(ScriptEngine.ARGV, (Object[]) tooMany);
        ScriptException s = assertThrows(ScriptException.class, () -> engine.eval("return arg()"));
        assertTrue(s.getMessage().contains("at most 32 arguments"), s.getMessage());
    }

    @Test
    void aFailingReaderOrWriterIsAScriptException() {
        Reader failingReader = new Reader() {
            @Override
            public int read(char[] buffer, int offset, int length) throws IOException {
                throw new IOException("the reader broke");
            }

            @Override
            public void close() {
            }
        };
        Writer failingWriter = new Writer() {
            @Override
            public void write(char[] buffer, int offset, int length) throws IOException {
                throw new IOException("the writer broke");
            }

            @Override
            public void flush() {
            }

            @Override
            public void close() {
            }
        };
        SimpleScriptContext reading = new SimpleScriptContext();
        reading.setReader(failingReader);
        reading.setWriter(new StringWriter());
        SimpleScriptContext writing = new SimpleScriptContext();
        writing.setWriter(failingWriter);
        Object[][] cases = {{reading, "parse pull x; return 1", "the reader broke"},
                            {writing, "say 'hi'; return 1", "the writer broke"}};
        for (Object[] c : cases) {
            ScriptContext context = (ScriptContext) c[0];
            context.setBindings(engine.createBindings(), ScriptContext.ENGINE_SCOPE);
            ScriptException e = assertThrows(ScriptException.class, () -> engine.eval((String) c[1], context));
            assertInstanceOf(IOException.class, e.getCause());
            assertTrue(e.getMessage().contains((String) c[2]), e.getMessage());
        }
    }
}
