def main():
    for i in range(1, 200001):
        print("line " + str(i))
main()
