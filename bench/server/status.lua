-- wrk script: POSTs "game/status" with the session id given as the first script argument.
--   wrk -t4 -c64 -d10s --latency -s bench/server/status.lua http://127.0.0.1:PORT/api/game/status -- SID
function init(args)
  wrk.method = "POST"
  wrk.body = "sid=" .. args[1]
  wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
end
