-- The peer of bench/draw_particles.cpp's frame benchmark: about 10,000 live particles of a soft
-- 64 x 64 disc drawn at half size, half transparent, streamed over the 640 x 480 window (life 300
-- steps, 33 a step), one fixed 1/30 s update and one draw per frame, no vsync. Prints the mean
-- frame time of 300 frames after 30 warm-up frames, then quits.
local ps
local frames, started = 0, nil
local step = 1 / 30

function love.load()
  local data = love.image.newImageData(64, 64)
  data:mapPixel(function(x, y)
    local dx, dy = x + 0.5 - 32, y + 0.5 - 32
    local a = math.max(0, math.min(1, (31.5 - math.sqrt(dx * dx + dy * dy)) / 2.5))
    return 1, 1, 1, a
  end)
  local image = love.graphics.newImage(data)
  ps = love.graphics.newParticleSystem(image, 12000)
  ps:setParticleLifetime(300 * step)
  ps:setEmissionRate(33 / step)
  ps:setEmissionArea("uniform", 320, 240)
  ps:setSpeed(15, 30)
  ps:setSpread(2 * math.pi)
  ps:setSizes(0.5)
  ps:setColors(1, 0.5, 0.25, 0.5)
  for _ = 1, 300 do ps:update(step) end
end

function love.update()
  ps:update(step)
  frames = frames + 1
  if frames == 30 then started = love.timer.getTime() end
  if frames == 330 then
    local ms = (love.timer.getTime() - started) * 1000 / 300
    local _, _, _, device = love.graphics.getRendererInfo()
    print(string.format("peer particle frame_ms %.3f (%d live, %s)", ms, ps:getCount(), device))
    love.event.quit()
  end
end

function love.draw()
  love.graphics.clear(16 / 255, 32 / 255, 48 / 255, 1)
  love.graphics.draw(ps, 320, 240)
end
