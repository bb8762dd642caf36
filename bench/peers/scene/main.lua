-- The peer of the game's title and round: draws again, frame by frame, what the runner drew in
-- frames of them, as `bench_scene record` wrote it (a Lua file of draw operations), with the sprite
-- frames the data-file builder exported as PNG files (build/bench/peer_assets). The frames are
-- packed onto one atlas at load (as the data file packs them onto a page) and drawn as
-- love.graphics.draw of a quad of it, with the recorded position, rotation, scales, origin,
-- colour, blend mode and target: the application surface is a canvas of its size (1280 x 1024
-- for the game), drawn onto the window as the runner draws it. The recorded frames play in turn,
-- over and over, paced to 60 frames a second. After 60 warm-up frames it measures for the seconds
-- given and prints the process CPU per wall second (utime + stime from /proc) and the mean frame
-- time (the work of a frame: events, drawing and present, not the wait), then quits.
--   love bench/peers/scene SCENE.lua ASSETS_DIR [seconds]
local lg = love.graphics
local scene, atlas, quads, transforms, canvases = nil, nil, {}, {}, {}
local seconds = 10
local frames, started, cpuStarted = 0, nil, nil
local work, workFrames = 0, 0
local blendNames = {"alpha", "add", "replace"}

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

local function readFile(path)
  local f = assert(io.open(path, "rb"), "cannot read " .. path)
  local bytes = f:read("*a")
  f:close()
  return bytes
end

-- Shelf packing of the scene's images onto one atlas, a pixel apart.
local function buildAtlas(dir)
  local datas, cells = {}, {}
  local width, x, y, shelf = 1024, 0, 0, 0
  for i, name in ipairs(scene.images) do
    local d = love.image.newImageData(love.filesystem.newFileData(readFile(dir .. "/" .. name .. ".png"), name .. ".png"))
    local w, h = d:getDimensions()
    if x + w > width then x, y, shelf = 0, y + shelf + 1, 0 end
    datas[i], cells[i] = d, {x, y}
    x, shelf = x + w + 1, math.max(shelf, h)
  end
  local height = 1
  while height < y + shelf do height = height * 2 end
  local page = love.image.newImageData(width, height)
  for i, d in ipairs(datas) do
    page:paste(d, cells[i][1], cells[i][2], 0, 0, d:getWidth(), d:getHeight())
  end
  atlas = lg.newImage(page)
  atlas:setFilter("nearest", "nearest")
  for i, q in ipairs(scene.quads) do
    local cell = cells[q[1]]
    quads[i] = lg.newQuad(cell[1] + q[2], cell[2] + q[3], q[4], q[5], width, height)
  end
end

function love.load(args)
  assert(args and args[1] and args[2], "usage: love bench/peers/scene SCENE.lua ASSETS_DIR [seconds]")
  scene = assert(loadstring(readFile(args[1]), "scene"))()
  if args[3] then seconds = tonumber(args[3]) end
  for i, t in ipairs(scene.targets) do
    if t.name == "frame" then
      local w, h = lg.getDimensions()
      if w ~= t.w or h ~= t.h then love.window.setMode(t.w, t.h, {vsync = 0}) end
    else
      canvases[i] = lg.newCanvas(t.w, t.h)
    end
  end
  for i, m in ipairs(scene.transforms) do
    transforms[i] = love.math.newTransform():setMatrix(m[1], m[3], 0, m[5], m[2], m[4], 0, m[6], 0, 0, 1, 0, 0, 0, 0, 1)
  end
  buildAtlas(args[2])
end

local function drawFrame(f)
  local i, n = 1, #f
  while i <= n do
    local op = f[i]
    if op == 6 then
      lg.draw(atlas, quads[f[i + 1]], f[i + 2], f[i + 3], f[i + 4], f[i + 5], f[i + 6], f[i + 7], f[i + 8])
      i = i + 9
    elseif op == 5 then
      lg.setColor(f[i + 1], f[i + 2], f[i + 3], f[i + 4])
      i = i + 5
    elseif op == 4 then
      lg.replaceTransform(transforms[f[i + 1]])
      i = i + 2
    elseif op == 3 then
      lg.setBlendMode(blendNames[f[i + 1]])
      i = i + 2
    elseif op == 1 then
      lg.setCanvas(canvases[f[i + 1]])
      i = i + 2
    elseif op == 2 then
      lg.clear(f[i + 1], f[i + 2], f[i + 3], f[i + 4])
      i = i + 5
    elseif op == 7 then
      local c = canvases[f[i + 1]]
      local filter = f[i + 9] == 1 and "linear" or "nearest"
      c:setFilter(filter, filter)
      lg.draw(c, f[i + 2], f[i + 3], f[i + 4], f[i + 5], f[i + 6], f[i + 7], f[i + 8])
      i = i + 10
    else
      error("scene: unknown op " .. tostring(op))
    end
  end
  lg.setCanvas()
end

function love.run()
  love.load(love.arg.parseGameArguments(arg))
  local list = scene.frames
  return function()
    local frameStart = love.timer.getTime()
    love.event.pump()
    for name in love.event.poll() do
      if name == "quit" then return 0 end
    end
    lg.origin()
    drawFrame(list[frames % #list + 1])
    lg.present()
    frames = frames + 1
    if frames == 60 then started, cpuStarted = love.timer.getTime(), processCpu() end
    if started and frames > 60 then
      work, workFrames = work + (love.timer.getTime() - frameStart), workFrames + 1
      if love.timer.getTime() - started >= seconds then
        local wall = love.timer.getTime() - started
        print(string.format("peer scene room %d cpu_per_wall %.3f frame_ms %.3f fps %.1f", scene.room,
                            (processCpu() - cpuStarted) / wall, work * 1000 / workFrames, workFrames / wall))
        return 0
      end
    end
    local rest = 1 / 60 - (love.timer.getTime() - frameStart)
    if rest > 0 then love.timer.sleep(rest) end
  end
end
