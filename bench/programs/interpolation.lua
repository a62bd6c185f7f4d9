local parts = {}
for i = 1, 300000 do
  parts[#parts + 1] = string.format("<%d:%d>", i, i % 7)
end
print(#table.concat(parts))
