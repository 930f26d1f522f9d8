/* A Rexx program that starts the Java VM with the untrusted policy: its BSF
   calls follow the policy of the peer the VM's start made, and a refusal
   fails the call with the policy's text in BSF_ERROR_MESSAGE. */
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
call EXPECT BsfLoadJava('-Xcheck:jni', '-Dkelvane.policy=untrusted'), 0, 'BsfLoadJava'
call EXPECT BsfShowErrorMessage(0), 0, 'exception descriptions off'
signal on syntax name refused
call BSF 'invokeStatic', 'java.lang.Runtime', 'getRuntime'
say 'FAIL: Runtime was not refused'
refused:
call EXPECT rc, 40, 'Runtime refused'
call EXPECT BSF_ERROR_MESSAGE, "org.apache.bsf.BSFException: invokeStatic: refused by the access policy",
  || " 'untrusted': member 'getRuntime' of class java.lang.Runtime", 'the refusal names it'
call EXPECT TRY("BSF('invokeStatic', 'java.lang.Math', 'abs', -1)"), 40, 'Math not allowed either'
call EXPECT BsfUnloadJava(), 0, 'BsfUnloadJava'
