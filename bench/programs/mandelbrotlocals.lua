local size = 200
local inside = 0
for py = 0, size - 1 do
  local ci = py * 2.0 / size - 1.0
  local row = 0
  for px = 0, size - 1 do
    local cr = px * 3.0 / size - 2.0
    local zr, zi, k = 0.0, 0.0, 0
    while k < 50 and zr * zr + zi * zi <= 4.0 do
      local t = zr * zr - zi * zi + cr
      zi = 2.0 * zr * zi + ci
      zr = t
      k = k + 1
    end
    if k == 50 then row = row + 1 end
  end
  inside = inside + row
  print(string.format("row %d: %d", py, row))
end
print(inside)
