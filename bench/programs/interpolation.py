def main():
    s = ""
    for i in range(1, 300001):
        s = s + f"<{i}:{i % 7}>"
    print(len(s))
main()
