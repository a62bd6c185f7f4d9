def mix(a, b):
    return (a * 3 + b) % 1000
def main():
    total = 0
    for i in range(1, 400001):
        x = i % 97
        y = mix(x, i)
        total = (total + y + x) % 1000003
    print(total)
main()
