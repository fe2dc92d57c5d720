-- Tables and first rows of the demo, beside the framework's system tables. The program
-- runs this script at every start (metadata setting DatabaseSetupScript), so every
-- statement leaves an existing database as it is. The whole script runs in one
-- transaction: when a statement fails, nothing of it is kept.
-- Keys are identities that start above the seed rows' explicit IDs, so rows added in the
-- program never meet a seed row's ID on an engine whose identity counts on its own.
-- The references are named with the message a refused delete shows (metadata setting
-- UseConstraintNameAsMessage).

CREATE TABLE IF NOT EXISTS [Customer] (
    [ID] int IDENTITY(1000, 1) PRIMARY KEY,
    [Name] varchar(100) NOT NULL,
    [City] varchar(50) NULL,
    [Phone] varchar(30) NULL,
    [IsActive] int NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS [Product] (
    [ID] int IDENTITY(1000, 1) PRIMARY KEY,
    [Name] varchar(100) NOT NULL,
    [Unit] int NOT NULL,
    [Price] float NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS [SalesOrder] (
    [ID] int IDENTITY(1000, 1) PRIMARY KEY,
    [Number] varchar(20) NOT NULL,
    [OrderDate] datetime NOT NULL,
    [Customer] int NOT NULL,
    [Status] int NOT NULL DEFAULT 1,
    [Comment] varchar(255) NULL,
    CONSTRAINT [Клиент есть в заказах] FOREIGN KEY ([Customer]) REFERENCES [Customer] ([ID])
);

CREATE TABLE IF NOT EXISTS [SalesOrderLine] (
    [ID] int IDENTITY(1000, 1) PRIMARY KEY,
    [SalesOrder] int NOT NULL,
    [Product] int NOT NULL,
    [Quantity] float NOT NULL DEFAULT 1,
    [Price] float NOT NULL DEFAULT 0,
    CONSTRAINT [У заказа есть строки] FOREIGN KEY ([SalesOrder]) REFERENCES [SalesOrder] ([ID]),
    CONSTRAINT [Товар есть в заказах] FOREIGN KEY ([Product]) REFERENCES [Product] ([ID])
);

-- The two enumerations of the demo.
INSERT INTO [EnumValues] ([EnumName], [ID], [Value])
SELECT [EnumName], [ID], [Value] FROM (
    SELECT 'OrderStatus' As [EnumName], 1 As [ID], 'Новый' As [Value]
    UNION ALL SELECT 'OrderStatus', 2, 'Подтверждён'
    UNION ALL SELECT 'OrderStatus', 3, 'Отгружен'
    UNION ALL SELECT 'OrderStatus', 4, 'Закрыт'
    UNION ALL SELECT 'Unit', 1, 'шт.'
    UNION ALL SELECT 'Unit', 2, 'кг'
    UNION ALL SELECT 'Unit', 3, 'упак.'
) [Seed]
WHERE NOT EXISTS (SELECT 1 FROM [EnumValues] WHERE [EnumName] IN ('OrderStatus', 'Unit'));

INSERT INTO [Customer] ([ID], [Name], [City], [Phone], [IsActive])
SELECT [ID], [Name], [City], [Phone], [IsActive] FROM (
    SELECT 1 As [ID], 'ООО «Северный ветер»' As [Name], 'Архангельск' As [City], '+7 8182 20-11-05' As [Phone], 1 As [IsActive]
    UNION ALL SELECT 2, 'АО «Волжские мельницы»', 'Самара', '+7 846 277-40-12', 1
    UNION ALL SELECT 3, 'ИП Кузнецова А. В.', 'Тверь', '+7 4822 35-18-90', 1
    UNION ALL SELECT 4, 'ООО «Старый склад»', 'Псков', NULL, 0
) [Seed]
WHERE NOT EXISTS (SELECT 1 FROM [Customer]);

INSERT INTO [Product] ([ID], [Name], [Unit], [Price])
SELECT [ID], [Name], [Unit], [Price] FROM (
    SELECT 1 As [ID], 'Мука пшеничная, 50 кг' As [Name], 1 As [Unit], 1850.0 As [Price]
    UNION ALL SELECT 2, 'Сахар-песок', 2, 78.5
    UNION ALL SELECT 3, 'Чай чёрный листовой', 3, 245.0
    UNION ALL SELECT 4, 'Масло подсолнечное, 5 л', 1, 610.0
    UNION ALL SELECT 5, 'Соль поваренная', 2, 22.0
) [Seed]
WHERE NOT EXISTS (SELECT 1 FROM [Product]);

INSERT INTO [SalesOrder] ([ID], [Number], [OrderDate], [Customer], [Status], [Comment])
SELECT [ID], [Number], [OrderDate], [Customer], [Status], [Comment] FROM (
    SELECT 1 As [ID], 'З-0001' As [Number], convert(datetime, '2024-03-04 00:00:00', 120) As [OrderDate], 1 As [Customer], 4 As [Status], NULL As [Comment]
    UNION ALL SELECT 2, 'З-0002', convert(datetime, '2024-03-11 00:00:00', 120), 2, 3, 'Доставка до склада покупателя'
    UNION ALL SELECT 3, 'З-0003', convert(datetime, '2024-03-18 00:00:00', 120), 3, 1, NULL
) [Seed]
WHERE NOT EXISTS (SELECT 1 FROM [SalesOrder]);

INSERT INTO [SalesOrderLine] ([ID], [SalesOrder], [Product], [Quantity], [Price])
SELECT [ID], [SalesOrder], [Product], [Quantity], [Price] FROM (
    SELECT 1 As [ID], 1 As [SalesOrder], 1 As [Product], 10.0 As [Quantity], 1850.0 As [Price]
    UNION ALL SELECT 2, 1, 2, 120.0, 78.5
    UNION ALL SELECT 3, 2, 3, 40.0, 245.0
    UNION ALL SELECT 4, 2, 4, 24.0, 610.0
    UNION ALL SELECT 5, 2, 5, 200.0, 22.0
    UNION ALL SELECT 6, 3, 1, 5.0, 1850.0
    UNION ALL SELECT 7, 3, 3, 12.0, 245.0
) [Seed]
WHERE NOT EXISTS (SELECT 1 FROM [SalesOrderLine]);

-- The framework's own enumeration values as the demo's users read them in the lists.
UPDATE [EnumValues] SET [Value] = CASE [ID] WHEN 0 THEN 'Нет' ELSE 'Да' END
WHERE [EnumName] = 'Boolean';
UPDATE [EnumValues] SET [Value] = CASE [ID] WHEN 1 THEN 'Класс' WHEN 2 THEN 'Представление'
    ELSE 'Отчёт' END
WHERE [EnumName] = 'PermissionTargetType';
UPDATE [EnumValues] SET [Value] = CASE [ID] WHEN 1 THEN 'Тип доступа 1' WHEN 2 THEN 'Изменение'
    WHEN 3 THEN 'Добавление' WHEN 4 THEN 'Тип доступа 4' WHEN 5 THEN 'Удаление'
    ELSE 'Просмотр' END
WHERE [EnumName] = 'AccessType';
UPDATE [EnumValues] SET [Value] = CASE [ID] WHEN 1 THEN 'Объект' ELSE 'Пользователь' END
WHERE [EnumName] = 'LockType';
