local r2 = 1000000.0
local inside = 0
for i = 0, 999 do
  for j = 0, 999 do
    if i * i + j * j <= r2 then inside = inside + 1 end
  end
end
print(inside)
