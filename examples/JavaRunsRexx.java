import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

import org.apache.bsf.BSFManager;

/**
 * Java runs Rexx through Apache BSF: it evaluates a Rexx expression, then
 * runs a Rexx script that works with a Java list the program declared as a
 * bean. Run it from the repository's top folder after scripts/run-example.sh
 * has built into build-example/:
 *
 * <pre>
 * java -Djava.library.path=build-example \
 *      -cp build-example/kelvane.jar:/usr/share/java/bsf.jar:/usr/share/java/commons-logging.jar \
 *      examples/JavaRunsRexx.java examples/greet_names.rexx
 * </pre>
 *
 * With the package installed, the jar alone is enough (its manifest names
 * bsf.jar and commons-logging.jar, and the library is on Java's default
 * library path):
 *
 * <pre>
 * java -cp /usr/share/java/kelvane.jar examples/JavaRunsRexx.java examples/greet_names.rexx
 * </pre>
 */
public class JavaRunsRexx {

    public static void main(String[] args) throws Exception {
        // BSF finds the Rexx engine by its name; nothing to register.
        BSFManager manager = new BSFManager();

        Object product = manager.eval("rexx", "product.rex", 0, 0, "return 6 * 7");
        System.out.println("Rexx says 6 * 7 = " + product);

        List<String> names = new ArrayList<>(List.of("Ada", "Grace"));
        manager.declareBean("names", names, List.class);
        Path script = Path.of(args.length > 0 ? args[0] : "examples/greet_names.rexx");
        Object greeting = manager.eval("rexx", script.getFileName().toString(), 0, 0,
                Files.readString(script));
        System.out.println(greeting);
        System.out.println("The list is now " + names);
    }
}
