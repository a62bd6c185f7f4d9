def build(depth, n):
    children = []
    if depth > 0:
        for k in range(1, 3):
            children.append(build(depth - 1, n * 2 + k))
    return {"value": n % 1000, "children": children}

def walk(node):
    total = node["value"]
    for child in node["children"]:
        total = total + walk(child)
    return total

def main():
    tree = build(16, 1)
    total = 0
    for round in range(1, 4):
        total = total + walk(tree)
    print(total)
main()
