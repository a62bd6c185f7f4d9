def main():
    total = 0
    for i in range(1, 3000001):
        total = (total + i * 7) % 1000003
    print(total)
main()
