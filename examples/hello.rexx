/* Loads Kelvane and prints its version and the id of this thread. */
call RxFuncAdd 'BsfVersion', 'Kelvane_OREXX', 'BsfVersion'
call RxFuncAdd 'BsfGetTID', 'Kelvane_OREXX', 'BsfGetTID'
say BsfVersion()
say 'running on thread' BsfGetTID()
