def main():
    s = ""
    for i in range(1, 200001):
        s += "ab" + str(i)
    print(len(s))
main()
