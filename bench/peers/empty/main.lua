-- The peer of an empty room: a 480 x 384 window cleared and presented sixty times a second, each
-- frame's wait a sleep to its deadline. Arguments: warm-up and measured seconds (2 and 10 without
-- them). Prints the process CPU per wall second over the measured seconds (utime + stime from
-- /proc) and the frames shown a second, then quits.
local warmup, seconds = 2, 10

local function processCpu()
  local f = io.open("/proc/self/stat")
  local line = f:read("*l")
  f:close()
  -- Fields after the command name (which is in parentheses): utime and stime are 14 and 15.
  local rest = line:match("%) (.*)")
  local fields = {}
  for v in rest:gmatch("%S+") do fields[#fields + 1] = v end
  return (tonumber(fields[12]) + tonumber(fields[13])) / 100
end

function love.run()
  local args = arg or {}
  if args[2] then warmup = tonumber(args[2]) end
  if args[3] then seconds = tonumber(args[3]) end
  local step = 1 / 60
  local start = love.timer.getTime()
  local deadline = start
  local measuring, t0, c0, frames = false, 0, 0, 0
  return function()
    love.event.pump()
    for name in love.event.poll() do
      if name == "quit" then return 0 end
    end
    love.graphics.origin()
    love.graphics.clear(0, 0, 0, 1)
    love.graphics.present()
    local now = love.timer.getTime()
    if not measuring and now - start >= warmup then
      measuring, t0, c0, frames = true, now, processCpu(), 0
    elseif measuring then
      frames = frames + 1
      if now - t0 >= seconds then
        local wall = now - t0
        print(string.format("peer empty cpu_per_wall %.3f fps %.1f", (processCpu() - c0) / wall, frames / wall))
        return 0
      end
    end
    deadline = deadline + step
    if deadline < now then deadline = now end
    love.timer.sleep(deadline - now)
  end
end
