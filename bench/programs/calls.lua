local function add(a, b)
  return a + b
end
local function twice(x)
  return add(x, x) % 1000
end
local total = 0
for i = 1, 400000 do
  total = (total + twice(i)) % 1000003
end
print(total)
