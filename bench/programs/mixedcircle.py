def main():
    r2 = 1000000.0
    inside = 0
    for i in range(1000):
        for j in range(1000):
            if i * i + j * j <= r2:
                inside = inside + 1
    print(inside)
main()
