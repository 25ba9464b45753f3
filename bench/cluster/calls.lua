-- wrk script: POSTs the form bodies of a file (one a line) in turn, each thread from its own place
-- in the file, and counts the replies that are not a success envelope (HTTP 200, "status" 1).
--   wrk -t4 -c64 -d10s --latency -s bench/cluster/calls.lua URL -- BODIES-FILE
-- Prints "failures: N" at the end.
local threads = {}

function setup(thread)
  thread:set("id", #threads)
  table.insert(threads, thread)
end

function init(args)
  bodies = {}
  for line in io.lines(args[1]) do
    bodies[#bodies + 1] = line
  end
  position = (id * 61) % #bodies
  failures = 0
  wrk.method = "POST"
  wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
end

function request()
  position = position % #bodies + 1
  return wrk.format(nil, nil, nil, bodies[position])
end

function response(status, headers, body)
  if status ~= 200 or body:sub(1, 11) ~= '{"status":1' then
    failures = failures + 1
  end
end

function done(summary, latency, requests)
  local total = 0
  for _, thread in ipairs(threads) do
    total = total + thread:get("failures")
  end
  io.write(string.format("failures: %d\n", total))
end
