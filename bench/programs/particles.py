class Particle:
    def __init__(self, x, v):
        self.X = x
        self.V = v
        self.Bounces = 0

    def Move(self):
        self.X = self.X + self.V
        if self.X < 0 or self.X > 1000:
            self.V = -self.V
            self.Bounces = self.Bounces + 1

def main():
    particles = []
    for i in range(0, 1000):
        particles.append(Particle(i, (i % 13) - 6))
    for t in range(1, 2001):
        for p in particles:
            p.Move()
    position = 0
    bounces = 0
    for p in particles:
        position = position + p.X
        bounces = bounces + p.Bounces
    print(position)
    print(bounces)
main()
