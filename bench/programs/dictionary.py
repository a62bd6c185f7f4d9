def main():
    d = {}
    for i in range(1, 200001):
        d["k" + str(i)] = i
    total = 0
    for i in range(1, 200001):
        if ("k" + str(i)) in d:
            total = total + d["k" + str(i)]
    print(total)
main()
