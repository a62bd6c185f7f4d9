def main():
    flag = False
    total = 0
    for i in range(1, 1000001):
        flag = i % 3 == 0
        total = total + i * 2 + flag
    print(total)
main()
