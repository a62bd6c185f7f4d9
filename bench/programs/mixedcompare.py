def main():
    limit = 1000000.0
    count = 0
    for i in range(1, 1001):
        for j in range(1, 1001):
            if i * j + i * j + i * j + i * j <= limit:
                count = count + 1
    print(count)
main()
