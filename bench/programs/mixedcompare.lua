local limit = 1000000.0
local count = 0
for i = 1, 1000 do
  for j = 1, 1000 do
    if i * j + i * j + i * j + i * j <= limit then count = count + 1 end
  end
end
print(count)
