local function mix(a, b)
  return (a * 3 + b) % 1000
end
local total = 0
for i = 1, 400000 do
  local x = i % 97
  local y = mix(x, i)
  total = (total + y + x) % 1000003
end
print(total)
