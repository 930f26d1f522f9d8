say 'max:' BSF('invokeStatic', 'java.lang.Math', 'max', 3, 4)
