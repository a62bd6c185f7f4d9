-- Lua strings are immutable and `..` copies, so the text is built the idiomatic way: a buffer of pieces.
local parts = {}
for i = 1, 200000 do
  parts[#parts + 1] = "ab" .. i
end
local s = table.concat(parts)
print(#s)
