local a = {}
for i = 1, 1000000 do
  a[#a + 1] = i
end
local total = 0
for _, x in ipairs(a) do
  total = total + x
end
print(total)
