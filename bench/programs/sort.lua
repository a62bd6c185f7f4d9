local a = {}
local x = 12345
for i = 1, 200000 do
  x = (x * 1103515245 + 12345) % 2147483648
  a[#a + 1] = x
end
table.sort(a)
print(a[1])
print(a[100001])
print(a[200000])
