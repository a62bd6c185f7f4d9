def main():
    a = []
    x = 12345
    for i in range(200000):
        x = (x * 1103515245 + 12345) % 2147483648
        a.append(x)
    a.sort()
    print(a[0])
    print(a[100000])
    print(a[199999])
main()
