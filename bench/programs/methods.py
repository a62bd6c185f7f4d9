class Counter:
    def __init__(self):
        self.N = 0

    def Add(self, k):
        self.N = self.N + k

def main():
    c = Counter()
    for i in range(1, 1000001):
        c.Add(i)
    print(c.N)
main()
