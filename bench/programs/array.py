def main():
    a = []
    for i in range(1, 1000001):
        a.append(i)
    total = 0
    for x in a:
        total = total + x
    print(total)
main()
