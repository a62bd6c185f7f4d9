local x = 0.0
local count = 0
for i = 1, 1000 do
  for j = 1, 1000 do
    x = i * j + i * j + i * j + 0.5
    if x > 750000.0 then count = count + 1 end
  end
end
print(count)
