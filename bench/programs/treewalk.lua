local function build(depth, n)
  local children = {}
  if depth > 0 then
    for k = 1, 2 do
      children[#children + 1] = build(depth - 1, n * 2 + k)
    end
  end
  return { value = n % 1000, children = children }
end
local function walk(node)
  local total = node.value
  for _, child in ipairs(node.children) do
    total = total + walk(child)
  end
  return total
end
local tree = build(16, 1)
local sum = 0
for round = 1, 3 do
  sum = sum + walk(tree)
end
print(sum)
