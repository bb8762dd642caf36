-- The peer of bench/gfx_batch.cpp's frame benchmark: 10,000 blended 32 x 32 sprites from one
-- 64 x 64 page (four quads), the same positions, 640 x 480, no vsync. Prints the mean frame time
-- of 300 frames after 30 warm-up frames, then quits.
local page, quads, xs, ys
local frames, started = 0, nil

function love.load()
  local data = love.image.newImageData(64, 64)
  data:mapPixel(function(x, y)
    local dx, dy = (x % 32) - 16, (y % 32) - 16
    local a = (dx * dx + dy * dy < 256) and 1 or 0
    return math.floor(x / 32) * 200 / 255, math.floor(y / 32) * 200 / 255, 128 / 255, a
  end)
  page = love.graphics.newImage(data)
  quads = {}
  for i = 0, 3 do
    quads[i] = love.graphics.newQuad((i % 2) * 32, math.floor(i / 2) * 32, 32, 32, 64, 64)
  end
  xs, ys = {}, {}
  local seed = 12345
  for i = 1, 10000 do
    seed = (seed * 1664525 + 1013904223) % 4294967296
    xs[i] = seed % (640 - 32)
    seed = (seed * 1664525 + 1013904223) % 4294967296
    ys[i] = seed % (480 - 32)
  end
end

function love.draw()
  love.graphics.clear(16 / 255, 32 / 255, 48 / 255, 1)
  love.graphics.setColor(1, 1, 1, 0.5)
  for i = 1, 10000 do
    love.graphics.draw(page, quads[(i - 1) % 4], xs[i], ys[i])
  end
end

function love.update()
  frames = frames + 1
  if frames == 30 then started = love.timer.getTime() end
  if frames == 330 then
    local ms = (love.timer.getTime() - started) * 1000 / 300
    local name, version, vendor, device = love.graphics.getRendererInfo()
    print(string.format("peer frame_ms %.3f (%s)", ms, device))
    love.event.quit()
  end
end
