function love.conf(t)
  t.window.width = 480
  t.window.height = 384
  t.window.vsync = 0
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.physics = false
end
