-- Tables and first rows of the demo, beside the framework's system tables. The program
-- runs this script at every start (metadata setting DatabaseSetupScript), so every
-- statement leaves an existing database as it is. The whole script runs in one
-- transaction: when a statement fails, nothing of it is kept.
-- Keys are identities that start above the seed rows' explicit IDs, so rows added in the
-- program never meet a seed row's ID on an engine whose identity counts on its own.
-- The references are named with the message a refused delete shows (metadata setting
-- UseConstraintNameAsMessage).
-- Amounts are decimal(12,2): the lists show a column's declared decimals, so a price
-- reads "1 850,00". A computed amount keeps them by a CAST to the same type in its view.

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
    [Price] decimal(12,2) NOT NULL DEFAULT 0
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

-- An order number is unique: two orders saved at the same moment cannot take the same
-- number (the business object numbers again inside the saving transaction). Numbers given
-- twice before the index existed keep the first; the later ones get their ID appended.
UPDATE [SalesOrder] SET [Number] = [Number] + '/' + CAST([ID] AS varchar(10))
WHERE EXISTS (SELECT 1 FROM [SalesOrder] [Earlier]
              WHERE [Earlier].[Number] = [SalesOrder].[Number] AND [Earlier].[ID] < [SalesOrder].[ID]);
CREATE UNIQUE INDEX IF NOT EXISTS [IX_SalesOrder_Number] ON [SalesOrder] ([Number]);

CREATE TABLE IF NOT EXISTS [SalesOrderLine] (
    [ID] int IDENTITY(1000, 1) PRIMARY KEY,
    [SalesOrder] int NOT NULL,
    [Product] int NOT NULL,
    [Quantity] float NOT NULL DEFAULT 1,
    [Price] decimal(12,2) NOT NULL DEFAULT 0,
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
    UNION ALL SELECT 5, 'ООО «Уральский хлеб»', 'Екатеринбург', '+7 343 210-45-67', 1
    UNION ALL SELECT 6, 'ЗАО «Кубанские поля»', 'Краснодар', '+7 861 255-30-81', 1
    UNION ALL SELECT 7, 'ИП Смирнов Д. П.', 'Ярославль', '+7 4852 72-14-36', 1
    UNION ALL SELECT 8, 'ООО «Невский продукт»', 'Санкт-Петербург', '+7 812 335-62-19', 1
    UNION ALL SELECT 9, 'ПАО «Сибирская торговая компания»', 'Новосибирск', '+7 383 291-08-44', 1
    UNION ALL SELECT 10, 'ООО «Берёзка»', 'Вологда', '+7 8172 53-27-90', 1
    UNION ALL SELECT 11, 'ИП Петров С. Н.', 'Казань', '+7 843 238-71-02', 0
    UNION ALL SELECT 12, 'ООО «Дальний рейс»', 'Владивосток', '+7 423 240-19-73', 1
    UNION ALL SELECT 13, 'ООО «Торговый дом Ока»', 'Калуга', NULL, 1
    UNION ALL SELECT 14, 'Кооператив «Рассвет»', 'Воронеж', '+7 473 239-55-18', 0
    UNION ALL SELECT 15, 'ООО «Пекарня у дома»', 'Нижний Новгород', '+7 831 412-66-30', 1
) [Seed]
WHERE NOT EXISTS (SELECT 1 FROM [Customer]);

INSERT INTO [Product] ([ID], [Name], [Unit], [Price])
SELECT [ID], [Name], [Unit], [Price] FROM (
    SELECT 1 As [ID], 'Мука пшеничная, 50 кг' As [Name], 1 As [Unit], 1850.0 As [Price]
    UNION ALL SELECT 2, 'Сахар-песок', 2, 78.5
    UNION ALL SELECT 3, 'Чай чёрный листовой', 3, 245.0
    UNION ALL SELECT 4, 'Масло подсолнечное, 5 л', 1, 610.0
    UNION ALL SELECT 5, 'Соль поваренная', 2, 22.0
    UNION ALL SELECT 6, 'Крупа гречневая', 2, 96.0
    UNION ALL SELECT 7, 'Рис круглозёрный', 2, 88.0
    UNION ALL SELECT 8, 'Макароны «Перья», 400 г', 3, 54.0
    UNION ALL SELECT 9, 'Кофе молотый, 250 г', 3, 389.0
    UNION ALL SELECT 10, 'Масло сливочное 82,5%', 2, 820.0
    UNION ALL SELECT 11, 'Дрожжи сухие, 100 г', 3, 115.0
    UNION ALL SELECT 12, 'Молоко сгущённое, банка 380 г', 1, 92.0
    UNION ALL SELECT 13, 'Горох колотый', 2, 64.5
    UNION ALL SELECT 14, 'Печенье овсяное', 2, 210.0
    UNION ALL SELECT 15, 'Вода питьевая, 19 л', 1, 330.0
) [Seed]
WHERE NOT EXISTS (SELECT 1 FROM [Product]);

INSERT INTO [SalesOrder] ([ID], [Number], [OrderDate], [Customer], [Status], [Comment])
SELECT [ID], [Number], [OrderDate], [Customer], [Status], [Comment] FROM (
    SELECT 1 As [ID], 'З-0001' As [Number], convert(datetime, '2024-03-04 00:00:00', 120) As [OrderDate], 1 As [Customer], 4 As [Status], NULL As [Comment]
    UNION ALL SELECT 2, 'З-0002', convert(datetime, '2024-03-11 00:00:00', 120), 2, 3, 'Доставка до склада покупателя'
    UNION ALL SELECT 3, 'З-0003', convert(datetime, '2024-03-18 00:00:00', 120), 3, 1, NULL
    UNION ALL SELECT 4, 'З-0004', convert(datetime, '2024-04-08 00:00:00', 120), 11, 4, NULL
    UNION ALL SELECT 5, 'З-0005', convert(datetime, '2024-05-15 00:00:00', 120), 1, 4, 'Оплата по счёту № 118'
    UNION ALL SELECT 6, 'З-0006', convert(datetime, '2024-06-03 00:00:00', 120), 5, 4, NULL
    UNION ALL SELECT 7, 'З-0007', convert(datetime, '2024-07-22 00:00:00', 120), 8, 3, 'Самовывоз'
    UNION ALL SELECT 8, 'З-0008', convert(datetime, '2024-08-19 00:00:00', 120), 6, 3, NULL
    UNION ALL SELECT 9, 'З-0009', convert(datetime, '2024-09-09 00:00:00', 120), 9, 3, 'Транспортная компания, до терминала'
    UNION ALL SELECT 10, 'З-0010', convert(datetime, '2024-10-14 00:00:00', 120), 10, 2, 'Отгрузка после предоплаты'
    UNION ALL SELECT 11, 'З-0011', convert(datetime, '2024-11-25 00:00:00', 120), 12, 2, NULL
    UNION ALL SELECT 12, 'З-0012', convert(datetime, '2024-12-16 00:00:00', 120), 15, 1, 'Уточнить время доставки'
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
    UNION ALL SELECT 8, 4, 6, 50.0, 96.0
    UNION ALL SELECT 9, 4, 13, 30.0, 64.5
    UNION ALL SELECT 10, 5, 1, 8.0, 1850.0
    UNION ALL SELECT 11, 5, 11, 20.0, 115.0
    UNION ALL SELECT 12, 5, 2, 100.0, 78.5
    UNION ALL SELECT 13, 6, 9, 24.0, 389.0
    UNION ALL SELECT 14, 7, 12, 48.0, 92.0
    UNION ALL SELECT 15, 7, 14, 15.0, 210.0
    UNION ALL SELECT 16, 7, 3, 10.0, 245.0
    UNION ALL SELECT 17, 7, 9, 12.0, 389.0
    UNION ALL SELECT 18, 8, 7, 150.0, 88.0
    UNION ALL SELECT 19, 8, 6, 120.0, 96.0
    UNION ALL SELECT 20, 8, 13, 80.0, 64.5
    UNION ALL SELECT 21, 8, 5, 60.0, 22.0
    UNION ALL SELECT 22, 8, 4, 36.0, 610.0
    UNION ALL SELECT 23, 9, 15, 20.0, 330.0
    UNION ALL SELECT 24, 9, 8, 40.0, 54.0
    UNION ALL SELECT 25, 10, 10, 12.5, 820.0
    UNION ALL SELECT 26, 10, 1, 3.0, 1850.0
    UNION ALL SELECT 27, 10, 11, 10.0, 115.0
    UNION ALL SELECT 28, 11, 3, 30.0, 245.0
    UNION ALL SELECT 29, 11, 9, 30.0, 389.0
    UNION ALL SELECT 30, 11, 12, 24.0, 92.0
    UNION ALL SELECT 31, 11, 14, 20.0, 210.0
    UNION ALL SELECT 32, 12, 15, 10.0, 330.0
) [Seed]
WHERE NOT EXISTS (SELECT 1 FROM [SalesOrderLine]);

-- The framework's own enumeration values as the demo's users read them in the lists.
UPDATE [EnumValues] SET [Value] = CASE [ID] WHEN 0 THEN 'Нет' ELSE 'Да' END
WHERE [EnumName] = 'Boolean';
UPDATE [EnumValues] SET [Value] = CASE [ID] WHEN 1 THEN 'Класс' WHEN 2 THEN 'Представление'
    ELSE 'Отчёт' END
WHERE [EnumName] = 'PermissionTargetType';
UPDATE [EnumValues] SET [Value] = CASE [ID] WHEN 1 THEN 'Особые действия' WHEN 2 THEN 'Изменение'
    WHEN 3 THEN 'Добавление' WHEN 4 THEN 'Расширенный доступ' WHEN 5 THEN 'Удаление'
    ELSE 'Просмотр' END
WHERE [EnumName] = 'AccessType';
UPDATE [EnumValues] SET [Value] = CASE [ID] WHEN 1 THEN 'Объект' ELSE 'Пользователь' END
WHERE [EnumName] = 'LockType';
