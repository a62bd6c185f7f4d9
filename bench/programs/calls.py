def add(a, b):
    return a + b
def twice(x):
    return add(x, x) % 1000
total = 0
for i in range(1, 400001):
    total = (total + twice(i)) % 1000003
print(total)
