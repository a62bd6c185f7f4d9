local flag = false
local total = 0
for i = 1, 1000000 do
  flag = i % 3 == 0
  total = total + i * 2 + (flag and 1 or 0)
end
print(total)
