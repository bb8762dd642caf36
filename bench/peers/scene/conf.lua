function love.conf(t)
  -- The runner's window for the game's 160 x 128 view; the scene's own frame size wins (main.lua).
  t.window.width = 480
  t.window.height = 384
  t.window.vsync = 0
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
end
