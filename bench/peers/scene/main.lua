-- The peer of the game's title and round: draws again, frame by frame, what the runner drew in
-- frames of them, as `bench_scene record` wrote it (a Lua file of draw operations), with the sprite
-- frames the data-file builder exported as PNG files (build/bench/peer_assets). The frames are
-- trimmed and packed onto one atlas at load (as the data file packs them onto a page) and drawn as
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

-- The box of a picture's pixels that are not wholly transparent (nil for none).
local function opaqueBox(d)
  local w, h = d:getDimensions()
  local x0, y0, x1, y1 = w, h, -1, -1
  for y = 0, h - 1 do
    for x = 0, w - 1 do
      local _, _, _, a = d:getPixel(x, y)
      if a > 0 then
        if x < x0 then x0 = x end
        if x > x1 then x1 = x end
        if y < y0 then y0 = y end
        if y > y1 then y1 = y end
      end
    end
  end
  if x1 < 0 then return nil end
  return x0, y0, x1 - x0 + 1, y1 - y0 + 1
end

-- The frames trimmed to their pixels and shelf-packed onto one atlas a pixel apart, as the data
-- file's pages hold them; each quad is cut to its frame's pixels and keeps its place through the
-- origin (quadX, quadY: what the cut took off its left and top).
local quadX, quadY = {}, {}
local function buildAtlas(dir)
  local datas, cells = {}, {}
  local width, x, y, shelf = 1024, 0, 0, 0
  for i, name in ipairs(scene.images) do
    local d = love.image.newImageData(love.filesystem.newFileData(readFile(dir .. "/" .. name .. ".png"), name .. ".png"))
    local bx, by, bw, bh = opaqueBox(d)
    if bx then
      if x + bw > width then x, y, shelf = 0, y + shelf + 1, 0 end
      datas[i], cells[i] = d, {x, y, bx, by, bw, bh}
      x, shelf = x + bw + 1, math.max(shelf, bh)
    end
  end
  local height = 1
  while height < y + shelf do height = height * 2 end
  local page = love.image.newImageData(width, height)
  for i, c in pairs(cells) do page:paste(datas[i], c[1], c[2], c[3], c[4], c[5], c[6]) end
  atlas = lg.newImage(page)
  atlas:setFilter("nearest", "nearest")
  for i, q in ipairs(scene.quads) do
    local c = cells[q[1]]
    if c then
      local l, t = math.max(q[2], c[3]), math.max(q[3], c[4])
      local r, b = math.min(q[2] + q[4], c[3] + c[5]), math.min(q[3] + q[5], c[4] + c[6])
      if r > l and b > t then
        quads[i] = lg.newQuad(c[1] + l - c[3], c[2] + t - c[4], r - l, b - t, width, height)
        quadX[i], quadY[i] = q[2] - l, q[3] - t
      end
    end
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
      local q = f[i + 1]
      local quad = quads[q]
      if quad then
        lg.draw(atlas, quad, f[i + 2], f[i + 3], f[i + 4], f[i + 5], f[i + 6], f[i + 7] + quadX[q], f[i + 8] + quadY[q])
      end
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
  local due = love.timer.getTime()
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
    -- Frames fall due on a fixed 60 Hz grid, so that sleep's rounding does not add frames.
    due = math.max(due + 1 / 60, love.timer.getTime() - 1 / 60)
    local rest = due - love.timer.getTime()
    if rest > 0 then love.timer.sleep(rest) end
  end
end
