def main():
    x = 0.0
    count = 0
    for i in range(1, 1001):
        for j in range(1, 1001):
            x = i * j + i * j + i * j + 0.5
            if x > 750000.0:
                count = count + 1
    print(count)
main()
