local Counter = {}
Counter.__index = Counter
function Counter.new() return setmetatable({ N = 0 }, Counter) end
function Counter:Add(k) self.N = self.N + k end
local c = Counter.new()
for i = 1, 1000000 do
  c:Add(i)
end
print(c.N)
