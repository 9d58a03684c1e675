#!/bin/sh
# Started by WebKitWebDriver in place of the app: records the app's process id, then becomes it.
echo $$ >"$VELANDRO_PID_FILE"
exec "$VELANDRO_APP" "$@"
