def main():
    n = 2000000
    composite = []
    for i in range(n):
        composite.append(False)
    count = 0
    for i in range(2, n):
        if not composite[i]:
            count = count + 1
            if i * i < n:
                for j in range(i * i, n, i):
                    composite[j] = True
    print(count)
main()
