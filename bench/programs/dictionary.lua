local d = {}
for i = 1, 200000 do
  d["k" .. i] = i
end
local total = 0
for i = 1, 200000 do
  if d["k" .. i] ~= nil then total = total + d["k" .. i] end
end
print(total)
