local Particle = {}
Particle.__index = Particle
function Particle.new(x, v) return setmetatable({ X = x, V = v, Bounces = 0 }, Particle) end
function Particle:Move()
  self.X = self.X + self.V
  if self.X < 0 or self.X > 1000 then
    self.V = -self.V
    self.Bounces = self.Bounces + 1
  end
end
local particles = {}
for i = 0, 999 do
  particles[#particles + 1] = Particle.new(i, (i % 13) - 6)
end
for t = 1, 2000 do
  for _, p in ipairs(particles) do
    p:Move()
  end
end
local position, bounces = 0, 0
for _, p in ipairs(particles) do
  position = position + p.X
  bounces = bounces + p.Bounces
end
print(position)
print(bounces)
