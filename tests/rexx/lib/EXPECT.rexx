/* EXPECT actual, expected, label
   Compares two texts exactly and reports the outcome on standard output;
   a "FAIL:" line fails the test that runs the program. */
parse arg actual, expected, label
if actual == expected then
  say 'ok -' label
else
  say 'FAIL:' label': got ['actual'] expected ['expected']'
return
